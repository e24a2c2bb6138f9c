// A platform plug-in with no dialogs and no input reader.
extern "C" __attribute__((visibility("default"))) int emptyPlatformMarker()
{
    return 1;
}
