// Registers this layer's page-object kinds (fill 3, group 5, rectangle 9, ellipse 10, line 11,
// drawn shape 12), the page record (type 4), the shape record (15) and the use counting of
// inset layouts and shapes with the document database; every document database made
// afterwards takes them.
#pragma once

void RegisterPageObjectTypes();
