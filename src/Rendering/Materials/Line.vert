#version 120
// Widens a segment into a band of constant screen width: the vertex moves
// perpendicular to the on-screen direction towards its tangent point, to
// the side that the tangent point (ahead or behind) selects.
uniform mat4 worldViewProj;
uniform vec4 viewportSize;
uniform float thickness;

attribute vec4 vertex;
attribute vec3 tangent;
attribute vec4 colour;

varying vec4 lineColour;

void main()
{
    vec4 here = worldViewProj * vertex;
    vec4 ahead = worldViewProj * vec4(tangent, 1.0);
    // A point behind the eye would flip the direction: use the eye plane.
    float hereW = max(here.w, 1e-6);
    float aheadW = max(ahead.w, 1e-6);
    vec2 pixels = viewportSize.xy * 0.5;
    vec2 along = (ahead.xy / aheadW - here.xy / hereW) * pixels;
    float span = max(sqrt(dot(along, along)), 1e-12);
    vec2 side = vec2(-along.y, along.x) / span;
    float halfWidth = 0.5 * thickness * 1.0e6;
    here.xy += side * halfWidth / pixels * here.w;
    gl_Position = here;
    lineColour = colour;
}
