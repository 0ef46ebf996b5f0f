// Keywright: writes the link-scheme and context-menu entries.
int main() { return -1; }
