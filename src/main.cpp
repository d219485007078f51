#include "lib/run_app.h"

int main(int argc, char** argv) { kovane::run_app(argc, argv); }
