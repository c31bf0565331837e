#include "app.h"

// The program's entry point: the application object does the whole run.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    CWinApp *app = AfxGetApp();
    if (!app)
        return 0;
    app->m_hInstance = hInstance;
    app->InitInstance();  // no message loop of its own follows, whatever it returns
    return app->ExitInstance();
}
