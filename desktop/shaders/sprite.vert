#version 440
// One corner of a particle's quad: where it stands, where its sprite lies in the atlas, how opaque.
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 spriteCoord;
layout(location = 2) in float alpha;
layout(location = 0) out vec2 texCoord;
layout(location = 1) out float fade;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};
out gl_PerVertex { vec4 gl_Position; };
void main()
{
    texCoord = spriteCoord;
    fade = alpha * qt_Opacity;
    gl_Position = qt_Matrix * position;
}
