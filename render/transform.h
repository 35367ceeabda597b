// Fixed-point trigonometry (value x 512), the view matrix and the in-place
// vertex transform of the model store.
#pragma once
#include <cstdint>

extern int32_t sin_table[360];
extern int32_t cos_table[360];
extern int32_t view_matrix[16];  // row-major, m00 m01 m02 m03 m10 ...

void build_trig_tables();
void mat_identity();
void mat_rot_x(int16_t angle);
void mat_rot_y(int16_t angle);
void mat_rot_z(int16_t angle);
void transform_vertices();
uint16_t angle_index(int16_t angle);
