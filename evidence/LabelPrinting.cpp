#include "evidence/LabelPrinting.h"
