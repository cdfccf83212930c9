// The ten font bitmap files. Rows 0, 1, 3 and 4 are the ones the display
// object opens; the others are known and never opened.
#include "text/FontTable.h"

const FontDescriptor g_FontTable[FONT_TABLE_SIZE] = {
    {"res\\GBK12.bmp", 12, &g_RangeGBK},     // family 0, small
    {"res\\GBK16.bmp", 16, &g_RangeGBK},     // family 0, large
    {"res\\GBK24.bmp", 24, &g_RangeGBK},
    {"res\\GBK12Y.bmp", 12, &g_RangeGBK},    // family 1, small
    {"res\\GBK16Y.bmp", 16, &g_RangeGBK},    // family 1, large
    {"res\\GBK24Y.bmp", 24, &g_RangeGBK},
    {"res\\HZK12.bmp", 12, &g_RangeGB2312},
    {"res\\HZK16.bmp", 16, &g_RangeGB2312},
    {"res\\HZK24.bmp", 24, &g_RangeGB2312},
    {"HZK24S.bmp", 24, &g_RangeGB2312},
};
