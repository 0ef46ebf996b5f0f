// Adds two pieces defined elsewhere, so linking it needs both.
int WindowPiece();
int ProgramPiece();

int TopPiece() {
    return WindowPiece() + ProgramPiece();
}
