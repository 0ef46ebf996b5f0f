/* One C function that calls nothing and returns 0. */
int pv_piece(void) {
    return 0;
}
