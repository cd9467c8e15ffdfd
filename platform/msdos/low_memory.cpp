// SPDX-License-Identifier: MIT
// What WUX.COM prints when DOS gave it less memory than it needs (startup.S
// prints it): the lines every run starts with, so that a log shows which
// program ran, and why nothing else follows them. A constant of the image,
// since nothing past the image may be touched then.
#include <stdint.h>

#include "wux_product.h"

extern "C" const char wuxLowMemoryMessage[] = "\r\n" WUX_BANNER "\r\n\r\nNot enough memory\r\n";
extern "C" const uint16_t wuxLowMemoryMessageBytes = sizeof wuxLowMemoryMessage - 1;
