// The entry point of the link checks: a window target linked alone, with only
// the targets below it, must leave no symbol undefined. Nothing runs.
int main() {
    return 0;
}
