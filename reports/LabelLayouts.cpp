#include "reports/LabelLayouts.h"
