// The program's palette and the palette shown.
#include "display/palette.h"

uint8_t paleta[768];
uint8_t dac[768];
