#include "app/orvapp.h"

int main(int argc, char** argv) {
    OrvApp app(argc, argv);
    app.InitInstance();
    return 0;
}
