#include "evidence/DetailReport.h"
