// TODO(cli): the command-line host.
int main() { return 2; }
