#version 120
varying vec4 lineColour;

void main()
{
    gl_FragColor = lineColour;
}
