// Entry point of the program.
#include <wx/app.h>

#include "app/board_app.h"
#include "board/translation.h"

wxIMPLEMENT_APP_NO_MAIN(CBoardApp);

int main(int argc, char** argv) {
    InitTranslations();
    const int result = wxEntry(argc, argv);
    return CBoardApp::DialogRan() ? 0 : result;
}
