// A plug-in that exports no start function.
extern "C" __attribute__((visibility("default"))) int noStartPluginValue()
{
    return 42;
}
