#include "reports/ListingLayout.h"
