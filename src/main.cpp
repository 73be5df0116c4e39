/*
 * Starts the application by handing all control to run.
 */
#include "lib/app.h"

int main() { zentrova::run(); }
