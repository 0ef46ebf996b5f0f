// parcelvia-trovel: starts pvgui_app or hands a link to the running one.
int main() { return 1; }
