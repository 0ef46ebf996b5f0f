// Calls down to LowPiece; a 0 there gives 1.
int LowPiece();

int WindowPiece() {
    return LowPiece() + 1;
}
