#include "evidence/EvidenceLabels.h"
