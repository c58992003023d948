#include "reports/DetailReportLayout.h"
