// The program entry of a dialog program: the framework runs the one
// application object the program defines.
#include "platdialog/AfxApp.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
