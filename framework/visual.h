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

    // Chooses the look the framework's own drawing takes.
    static void SetDefaultManager(CRuntimeClass *pRTI);
};

// The native Windows look, as the system's common controls draw it.
class CMFCVisualManagerWindows : public CMFCVisualManager
{
public:
    static CRuntimeClass classRuntime;
};
