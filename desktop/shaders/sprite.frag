#version 440
// The sprite (premultiplied, tinted already) faded by the particle's alpha.
layout(location = 0) in vec2 texCoord;
layout(location = 1) in float fade;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};
layout(binding = 1) uniform sampler2D sprites;
void main()
{
    fragColor = texture(sprites, texCoord) * fade;
}
