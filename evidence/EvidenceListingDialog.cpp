#include "evidence/EvidenceListingDialog.h"
