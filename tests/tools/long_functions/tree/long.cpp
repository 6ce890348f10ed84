// A small tree for the function-length check: one function over the limit, one under it.
int Short(int a) {
    return a + 1;
}

int Long(int a) {
    int b = a;
    b += 1;
    b += 2;
    b += 3;
    b += 4;
    b += 5;
    return b;
}
