/* A library that is only a carrier for its version resource. */
int vxmVersionFixture = 0;
