/*
 * Defines the two runtime-class records and keeps the chosen default manager in a file-local
 * pointer.
 */
#include "visual.h"

namespace {
CRuntimeClass *s_defaultManager = nullptr;
}

CRuntimeClass CMFCVisualManager::classRuntime = { "CMFCVisualManager" };
CRuntimeClass CMFCVisualManagerWindows::classRuntime = { "CMFCVisualManagerWindows" };

void CMFCVisualManager::SetDefaultManager(CRuntimeClass *pRTI)
{
    s_defaultManager = pRTI;
}
