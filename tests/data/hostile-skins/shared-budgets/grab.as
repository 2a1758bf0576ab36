// 56 MiB kept for as long as the skin is loaded.
array<double> kept(7340032);
