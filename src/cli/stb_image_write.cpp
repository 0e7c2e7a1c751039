// The PNG encoder of stb_image_write, compiled once for the program.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO // the safe writer writes the files
#include <stb_image_write.h>
