// The battle's bitmaps, textures, samples and models: looked up in the game
// directory first and then in basevxm, loaded once at start-up and kept until
// the program ends.
//
// Start-up calls, in this order: loadEffectAssets() (after the message line is
// created), loadCatalogueModels() (after the e-mail file), loadSceneAssets()
// (after the armies). Missing bitmaps become a plain grey texture and missing
// samples stay silent, each noted in the log; only models are indispensable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct BITMAP;
struct SAMPLE;

namespace vxm {

class Model;

extern unsigned grassTexture;
extern unsigned roadTexture;
extern unsigned waterTexture;
extern unsigned dirtTexture;
extern unsigned bridgeSideTexture;
extern unsigned bridgeTexture;
extern unsigned brickTexture;
extern unsigned brickTopTexture;
extern unsigned smokeTexture;
// Players 0..7, then the destroyed camouflage at wreckCamo.
extern unsigned camoTextures[9];
extern unsigned fontTexture;
// Up, down, front, right, back, left.
extern unsigned skyTextures[6];

extern Model* contactModel;
extern SAMPLE* trackSound;
extern SAMPLE* hoverSound;

struct PathColour {
    float red = 1.0f, green = 1.0f, blue = 0.0f;
};
extern PathColour pathColour;

// Null when the file cannot be loaded.
BITMAP* loadBitmapAsset(std::string_view name);
// Null when the file cannot be loaded. Every loaded sample is also known to
// the sound door by its file name.
SAMPLE* loadSoundAsset(std::string_view name);
// The sample loaded under this file name (any case), or null.
SAMPLE* soundNamed(std::string_view name);

// A new texture name, or 0 when none could be made. Sky faces clamp their
// edges, everything else repeats.
unsigned makeTexture(BITMAP* bitmap, bool filtered);
unsigned makeSkyTexture(BITMAP* bitmap, bool filtered);
// The texture of a bitmap file of bmp/, or the plain texture when it is
// missing or unusable; shared between models naming the same file.
int textureFromFile(const std::string& name);

void loadTextures();
void loadCatalogueModels();
// Shell models, impact and weapon sounds; connects the sound door.
void loadEffectAssets();
void freeEffectAssets();
// "spin.3dm", the textures, the engine samples and "color.clr".
void loadSceneAssets();

// Checks made before a file from a game directory reaches the library's
// loaders, which trust the sizes a file states: a bitmap must be an
// uncompressed BMP of at most 4096 x 4096 whose pixel rows fit in the file; a
// sample a PCM WAVE of 8 or 16 bits, one or two channels, with one data chunk,
// whose chunks all fit in the file. False with the reason in `why`.
bool plausibleBitmap(const uint8_t* head, std::size_t headSize, std::uint64_t fileSize, std::string& why);
bool plausibleWave(const uint8_t* data, std::size_t size, std::string& why);

// The basevxm an installation laid out for the program at `programPath`:
// <prefix>/share/vexmoor/basevxm for <prefix>/bin/VXM, or, for a program in
// a build's run directory, the basevxm beside it. Empty when there is none.
std::string installedBaseFor(const std::string& programPath);
// Makes the running program's installed basevxm the last place data is
// looked up in, so the battle can be started from a folder holding only a
// player's own files.
void useInstalledData();

// The three lines of "color.clr" (red, green, blue, 0..1). Lines that are no
// number keep the colour's default component; values are kept within 0..1.
PathColour parsePathColour(std::string_view text);

} // namespace vxm
