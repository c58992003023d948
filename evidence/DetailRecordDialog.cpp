#include "evidence/DetailRecordDialog.h"
