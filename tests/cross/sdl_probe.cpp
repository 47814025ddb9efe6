// SPDX-License-Identifier: GPL-2.0-or-later
// Links SDL2 and SDL2_ttf (with freetype) and uses them without a window: it
// renders a line of text with the font named on the command line into a
// surface and prints the versions, the text's size and a checksum of its
// pixels, which must be the same wherever the same libraries were built.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sdl_probe FONT.ttf\n");
        return 2;
    }
    // No subsystem: the probe needs neither a display nor a sound card.
    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "sdl_probe: %s\n", SDL_GetError());
        return 1;
    }
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    const SDL_version* ttf = TTF_Linked_Version();
    TTF_Font* font = TTF_OpenFont(argv[1], 16);
    if (!font) {
        std::fprintf(stderr, "sdl_probe: %s\n", TTF_GetError());
        return 1;
    }
    SDL_Surface* text = TTF_RenderUTF8_Solid(font, "Vroom 89", SDL_Color{255, 255, 255, 255});
    if (!text) {
        std::fprintf(stderr, "sdl_probe: %s\n", TTF_GetError());
        return 1;
    }
    std::uint64_t hash = 0xcbf29ce484222325u;
    const auto* pixels = static_cast<const std::uint8_t*>(text->pixels);
    for (int y = 0; y < text->h; ++y) {
        for (int x = 0; x < text->w; ++x) {
            hash = (hash ^ pixels[y * text->pitch + x]) * 0x100000001b3u;
        }
    }
    std::printf("SDL %d.%d.%d SDL_ttf %d.%d.%d text %dx%d fnv1a %016" PRIx64 "\n", sdl.major,
                sdl.minor, sdl.patch, ttf->major, ttf->minor, ttf->patch, text->w, text->h, hash);
    SDL_FreeSurface(text);
    TTF_CloseFont(font);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
