// A small real program for this platform: the update tests publish copies of it.
int main() { return 0; }
