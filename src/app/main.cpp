/*
 * Hands the arguments to DravikMain, whose result becomes the exit status.
 */
#include "app/DravikMain.h"

int main(int argc, char** argv) { return dravik::DravikMain::main(argc, argv); }
