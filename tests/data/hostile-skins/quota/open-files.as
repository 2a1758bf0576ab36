// Files kept open for as long as the skin is loaded.
array<file@> files;
string chunk;

int Open(const string &in folder)
{
    chunk.resize(1048576);
    for (int i = 0; i < 8; ++i)
    {
        file@ f = file();
        if (f.open(folder + "o" + i + ".bin", "w") >= 0)
            files.insertLast(f);
    }
    return files.length();
}

void WriteAll(int &out written, int &out refused)
{
    written = 0;
    refused = 0;
    for (uint i = 0; i < files.length(); ++i)
    {
        if (files[i].writeString(chunk) >= 0)
            ++written;
        else
            ++refused;
    }
}
