// The PNG decoder of stb_image, which the tests read the program's pictures with.

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
