// The bike and rider meshes of the generated content. Bike parts are built
// in the catalogue's bike coordinates (x to the rider's side, y up, z from
// the front wheel to the rear) and shifted to their body's origin; rider
// models are in the rest pose of the nine-bone skeleton (a standing figure
// with the arms stretched sideways, forward -z); the head around the head
// point. Feet throughout.
#pragma once
#include "sim/bike_info.h"
#include "tools/content/bike_mesh.h"

// `detail` 1 is the full model, 0 the far level of detail, -1 and -2 the
// levels for bikes farther down the field.
MeshModel bike_frame_model(const BikeInfo& bike, int detail);
// `coarse` 1: the far level of detail, half the sides round every tube; 2:
// the level far down the field, three-sided tubes and the small parts left
// out (the fork's chrome too).
MeshModel bike_fork_upper_model(const BikeInfo& bike, int coarse = 0);
MeshModel bike_fork_lower_model(const BikeInfo& bike, int coarse = 0);
MeshModel bike_swingarm_model(const BikeInfo& bike, int coarse = 0);
// `coarse` 1: the far level of detail, a quarter of the triangles; 2 and 3:
// coarser still, for wheels farther down the field.
MeshModel bike_wheel_model(const BikeWheelInfo& wheel, bool rear, int coarse = 0);
MeshModel bike_side_plates_model(const BikeInfo& bike);
MeshModel bike_front_plate_model(const BikeInfo& bike);

MeshModel rider_body_model(const BikeRiderPoints& points, int detail, bool first_person);
// `coarse` 1: the far level of detail, about a third of the triangles; 2 and
// 3: the levels for heads farther down the field.
MeshModel rider_head_model(int coarse = 0);
MeshModel rider_plate_model();

// The lit parts of `model` as one part of one material, in part order
// (one draw far away); mirror-like and self-lit parts are left out.
MeshModel one_lit_part(const MeshModel& model);
