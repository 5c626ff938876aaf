#include <JuceHeader.h>

int main()
{
    return 0;
}
