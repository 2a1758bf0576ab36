double source() { return 1; }
