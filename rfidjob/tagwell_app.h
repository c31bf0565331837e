// CTagwellApp: the application object, whose start-up runs the main dialog.
#pragma once

#include "app.h"

class CTagwellApp : public CWinApp
{
public:
    CTagwellApp();

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CTagwellApp theApp;
