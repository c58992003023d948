#include "evidence/EvidenceListing.h"
