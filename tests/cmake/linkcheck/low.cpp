// Calls up to WindowPiece only under PV_REACH_UP; otherwise returns 0.
int WindowPiece();

int LowPiece() {
#ifdef PV_REACH_UP
    return WindowPiece();
#else
    return 0;
#endif
}
