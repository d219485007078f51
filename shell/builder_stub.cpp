// Placeholder until the GTK shell lands.
#include "shell/app.h"
