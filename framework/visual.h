// CRuntimeClass with RUNTIME_CLASS, CShellManager, CMFCVisualManager and
// CMFCVisualManagerWindows: the look the framework draws its controls in.
#pragma once

#include <windows.h>

struct CRuntimeClass
{
    LPCSTR m_lpszClassName;
};

#define RUNTIME_CLASS(className) (&className::classRuntime)

// The shell namespace helper; the programs browse nothing, so it holds nothing.
class CShellManager
{
};

class CMFCVisualManager
{
public:
    static CRuntimeClass classRuntime;

    // The look the framework's own drawing takes; NULL until one is chosen.
    static void SetDefaultManager(CRuntimeClass *pRTI);
    static CRuntimeClass *GetDefaultManager();
};

// The native Windows look, as the system's common controls draw it.
class CMFCVisualManagerWindows : public CMFCVisualManager
{
public:
    static CRuntimeClass classRuntime;
};
