// SPDX-License-Identifier: MIT OR Apache-2.0
// A GUI executable that does nothing; it only carries the resources.
int main()
{
    return 0;
}
